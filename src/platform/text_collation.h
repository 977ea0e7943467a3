#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct UCollator;
class AsciiCollationKeys;

// The order lists sort texts in: the user's locale's collation, with the
// digits within a text taken by their value ("disc 9" before "disc 10"), as
// file managers sort names.
class TextCollation {
public:
    TextCollation();
    ~TextCollation();
    TextCollation(const TextCollation&) = delete;
    TextCollation& operator=(const TextCollation&) = delete;

    // <0, 0 or >0 as `a` sorts before, with or after `b`.
    int Compare(const QString& a, const QString& b) const;

    // Positions 0 to count - 1 ordered by their texts, equal texts in
    // position order. Each text's sort key is formed once (from a table for
    // plain ASCII texts) and the keys are compared as bytes; with two threads
    // each forms and sorts half. `textOf`
    // is called once per position, from those threads, so it must only read.
    // Once `cancel` is set it gives up soon and returns nothing.
    std::vector<int> Order(int count, const std::function<QString(int)>& textOf, int threads = 2,
                           const std::atomic<bool>* cancel = nullptr) const;

    // As Order, but by the texts' UTF-16 code units: for texts that are not
    // words (hexadecimal digests, fixed-shape dates), where that is the right
    // order and needs no collation.
    static std::vector<int> CodeUnitOrder(int count, const std::function<QString(int)>& textOf);

private:
    struct Closer {
        void operator()(UCollator* collator) const;
    };
    std::unique_ptr<UCollator, Closer> collator_;
    std::unique_ptr<const AsciiCollationKeys> ascii_;
};
