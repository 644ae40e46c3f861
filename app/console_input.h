#pragma once

#include <cstddef>
#include <cstdio>

// The dialogues' three ways of reading standard input. All three share the
// one stdio buffer of the input stream, so what one read leaves unread is what
// the next read gets, in either dialogue.

enum ConsoleRead {
    ConsoleOk,       // buf holds the answer
    ConsoleTooLong,  // the answer did not fit buf; it has been consumed, buf is garbage
    ConsoleEnd,      // the input ended before an answer; buf is unchanged
};

// Every character up to the next line feed; the line feed is consumed and not
// stored, and a carriage return directly before it is dropped, so answers
// typed on any platform read alike. A last line without a line feed counts.
// size is the capacity of buf, the terminating null included.
ConsoleRead ConsoleReadLine(std::FILE* in, char* buf, size_t size);

// Skips white space (empty lines too), then takes characters up to the next
// white space, which stays unread with the rest of its line.
ConsoleRead ConsoleReadToken(std::FILE* in, char* buf, size_t size);

// Exactly one character, or EOF at the end of the input.
int ConsoleReadChar(std::FILE* in);
