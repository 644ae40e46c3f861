/*
 * Reads answers one character at a time into a fixed buffer, consuming an oversized one to its end
 * so its tail is not taken for the next answer.
 */
#include "app/console_input.h"

// The blanks of a token read, as the C locale's isspace knows them.
static bool ConsoleIsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

ConsoleRead ConsoleReadLine(std::FILE* in, char* buf, size_t size) {
    size_t n = 0;
    bool tooLong = false;
    bool any = false;
    int c;
    while ((c = std::getc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        // One byte stays free for the null: with size 4, three characters fit and a fourth sets
        // tooLong.
        if (n + 1 < size) {
            buf[n++] = static_cast<char>(c);
        } else {
            tooLong = true;  // keep consuming: the rest of the line is part of this answer
        }
    }
    if (!any) return ConsoleEnd;
    if (tooLong) return ConsoleTooLong;
    // The carriage return needed room in buf too; one at the end of input stays.
    if (c == '\n' && n > 0 && buf[n - 1] == '\r') --n;
    buf[n] = '\0';
    return ConsoleOk;
}

ConsoleRead ConsoleReadToken(std::FILE* in, char* buf, size_t size) {
    int c;
    do {
        c = std::getc(in);
    } while (c != EOF && ConsoleIsBlank(c));
    if (c == EOF) return ConsoleEnd;
    size_t n = 0;
    bool tooLong = false;
    for (; c != EOF && !ConsoleIsBlank(c); c = std::getc(in)) {
        if (n + 1 < size) {
            buf[n++] = static_cast<char>(c);
        } else {
            tooLong = true;
        }
    }
    // After "a\n" the line feed goes back, so a following ConsoleReadLine returns an empty line.
    if (c != EOF) std::ungetc(c, in);
    if (tooLong) return ConsoleTooLong;
    buf[n] = '\0';
    return ConsoleOk;
}

int ConsoleReadChar(std::FILE* in) { return std::getc(in); }
