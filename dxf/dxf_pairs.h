#pragma once

#include "dxf/dxf_pair_follow.h"
#include "dxf/dxf_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A DXF file as its own structure sees it: a sequence of group code / value
// pairs, from an ASCII file (two text lines a pair) or from a binary one
// (a sentinel, then group codes of one or two bytes, each followed by a value
// typed by the code's range). Both arrive through the same interface, so a
// binary drawing reads to the same pairs as its ASCII twin.

// The binary file's first bytes: "AutoCAD Binary DXF", CR LF, 0x1A, NUL.
constexpr std::string_view kDxfBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

// How a binary value is stored, by its group code.
enum DxfValueKind {
    DxfValueText,   // NUL-terminated string
    DxfValueReal,   // 8-byte IEEE double, little-endian
    DxfValueInt16,  // 2 bytes, signed
    DxfValueInt32,  // 4 bytes, signed
    DxfValueInt64,  // 8 bytes, signed
    DxfValueBool,   // 1 byte
    DxfValueChunk   // a length byte, then that many bytes of binary data
};

DxfValueKind DxfValueKindOf(int code);

// One pair. The value is held as text (ASCII files, and binary strings) or as
// a number (binary numeric values); DxfGroupReal and DxfGroupInt read either.
struct DxfGroup {
    int code;
    std::string_view text;   // the value without its line end; valid until the next pair
    std::string_view token;  // the first token of text, as the line's reading found it
    bool typed;             // a binary number: real or integer holds it, text is empty
    double real;            // when typed and stored as a double
    int64_t integer;        // when typed and stored as an integer
    int64_t line;           // ASCII: text line of the group code, from 1; binary: byte offset of it
};

// Where the pairs fell out of step, and where the reading picked up again.
struct DxfPairFault {
    int64_t line;       // the line where a group code was expected
    std::string found;  // what stood there, cut short and made printable
    int64_t resumedAt;  // line of the group 0 the reading went on from; 0 when the input ended first
};

// Faults kept in full; further ones are only counted.
constexpr size_t kDxfPairFaultsKept = 5;

// Bytes of a binary file, handed out across the source's blocks.
struct DxfByteCursor {
    DxfSource source;
    const char* block;
    size_t size;
    size_t at;       // block[at..size) not taken yet
    int64_t offset;  // bytes taken before block[at]
    bool ended;      // the source has no block left
};

struct DxfPairs {
    DxfReader text;         // the ASCII file's lines
    DxfPairFollow follow;   // their pairs, under kDxfPairReaderRules
    DxfByteCursor bytes;    // the binary file's bytes
    bool binary;            // the file begins with kDxfBinarySentinel
    bool twoByteCodes;      // binary, from R13 on: every code takes two bytes
    int64_t nextLine;       // ASCII: number of the line the next read starts or goes on with, from 1; 64 bits, for any length
    std::string value;      // a binary string
    DxfPairFault faults[kDxfPairFaultsKept];
    size_t faultCount;      // all faults, kept or not
    // The one block read ahead to tell binary from ASCII, handed on to the
    // line reader first.
    DxfSource inner;
    const char* peeked;
    size_t peekedSize;
    bool peekGiven;
};

// Opens the pairs of source, which must outlive them.
void DxfPairsOpen(DxfPairs* p, DxfSource source);

// The next pair; false at the end of the input (or inside a pair cut short by
// it). Where a group-code line is no integer, the fault is noted and the
// reading resumes at the next line "0" that is followed by an entity's name.
bool DxfGroupNext(DxfPairs* p, DxfGroup* pair);

// The value as a number, as the program reads a coordinate or an integer.
double DxfGroupReal(const DxfGroup& pair);
int DxfGroupInt(const DxfGroup& pair);
// The first token of a text value: a name as the file's structure uses it.
inline std::string_view DxfGroupToken(const DxfGroup& pair) { return pair.token; }
