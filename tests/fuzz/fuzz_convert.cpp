// The whole conversion from bytes to document, as Dxf2kmxConvert does it.
// Whatever the bytes, the document must be one the editor's reader can take:
// 19 n + 18 rows for the n of its length="n", every row ending in CR LF,
// nothing but printable ASCII otherwise; and the console text must close
// with the chop pass's "numlist:%d" for the same lines.
#include "dxf2kmx/dxf2kmx.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Rows of the document; every byte is printable ASCII or part of a CR LF.
static size_t FuzzDocumentRows(const std::string& document) {
    size_t rows = 0;
    for (size_t i = 0; i < document.size(); ++i) {
        char c = document[i];
        if (c == '\r') {
            FUZZ_CHECK(i + 1 < document.size() && document[i + 1] == '\n');
            ++rows;
            ++i;
            continue;
        }
        FUZZ_CHECK(c >= ' ' && c <= '~');
    }
    return rows;
}

// The n of row 5's length="n".
static long long FuzzDeclaredLength(const std::string& document) {
    constexpr std::string_view kRow5 = "\r\n   <array class=\"plima.PliLineProxy\" length=\"";
    size_t at = document.find(kRow5);
    FUZZ_CHECK(at != std::string::npos);
    std::string_view rest = std::string_view(document).substr(at + kRow5.size());
    size_t quote = rest.find('"');
    FUZZ_CHECK(quote != std::string_view::npos && FuzzIsIntText(rest.substr(0, quote)));
    return FuzzIntOf(rest.substr(0, quote));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Dxf2kmxConversion result = Dxf2kmxConvert(reinterpret_cast<const char*>(data), size);
    const std::string& document = result.document;

    FUZZ_CHECK(document.size() >= 2 && document.compare(document.size() - 2, 2, "\r\n") == 0);
    size_t rows = FuzzDocumentRows(document);
    long long n = FuzzDeclaredLength(document);
    FUZZ_CHECK(n >= 0 && n == result.lines);
    FUZZ_CHECK(rows == static_cast<size_t>(19 * n + 18));

    // The console's last line: the split markers, then the final count.
    std::string_view console = result.console;
    FUZZ_CHECK(!console.empty() && console.back() == '\n');
    console.remove_suffix(1);
    std::string_view last = console.substr(console.rfind('\n') + 1);
    size_t count = last.rfind("numlist:");
    FUZZ_CHECK(count != std::string_view::npos && count % 2 == 0);
    FUZZ_CHECK(FuzzIsIntText(last.substr(count + 8)));
    FUZZ_CHECK(FuzzIntOf(last.substr(count + 8)) == (n == 0 ? 1 : n));

    // Each "Ta" or "Tb" puts one line more in the list, each "X " two.
    long long grown = 0;
    for (size_t i = 0; i < count; i += 2) {
        std::string_view marker = last.substr(i, 2);
        FUZZ_CHECK(marker == "X " || marker == "Ta" || marker == "Tb");
        grown += marker == "X " ? 2 : 1;
    }
    size_t edges = console.rfind("\nnumedge:");
    FUZZ_CHECK(edges != std::string_view::npos || console.substr(0, 8) == "numedge:");
    edges = edges == std::string_view::npos ? 8 : edges + 9;
    std::string_view imported = console.substr(edges, console.find('\n', edges) - edges);
    FUZZ_CHECK(FuzzIsIntText(imported));
    FUZZ_CHECK(FuzzIntOf(imported) + grown == n);
    for (std::string_view warning : FuzzLines(result.warnings)) {
        FUZZ_CHECK(warning.substr(0, 18) == "dxf2kmx: warning: ");
    }
    return 0;
}
