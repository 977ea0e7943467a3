#include "secret_input.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads up to the end of the line; false at the end of input with nothing read.
bool ReadLine(std::string* line) {
    line->clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line->push_back(char(c));
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return c != EOF || !line->empty();
}

} // namespace

bool ReadSecretLine(const QString& prompt, QString* secret) {
    std::string line;
    bool read = false;
    termios saved{};
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        read = ReadLine(&line);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    } else {
        read = ReadLine(&line);
    }
    *secret = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // Nothing of the secret stays behind in this buffer.
    std::fill(line.begin(), line.end(), '\0');
    return read;
}
