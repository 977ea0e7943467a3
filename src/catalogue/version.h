#pragma once

#include <QString>
#include <QtGlobal>
#include <stdexcept>

// Raised when a text does not hold the number it should.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A four-part version number together with its text. Versions are compared
// by exact text, never by number, so "1.0.0.012" and "1.0.0.12" differ.
class Version {
public:
    Version() = default;

    // Keeps `text` unchanged and reads the four dot-separated parts, each a
    // signed 32-bit decimal stored as unsigned ("-1" gives 4294967295).
    // Throws ConversionError on a malformed text; parts read before the bad
    // one keep their new values.
    void Parse(const QString& text);

    // Stores the parts and sets the text to them in decimal, joined by dots.
    void Set(quint32 part1, quint32 part2, quint32 part3, quint32 part4);

    const QString& Text() const { return text_; }
    quint32 Part1() const { return parts_[0]; }
    quint32 Part2() const { return parts_[1]; }
    quint32 Part3() const { return parts_[2]; }
    quint32 Part4() const { return parts_[3]; }

private:
    QString text_;
    quint32 parts_[4] = {0, 0, 0, 0};
};
