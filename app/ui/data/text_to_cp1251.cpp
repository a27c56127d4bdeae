// Build tool: turns a UTF-8 text file into the Windows-1251 bytes with CR LF
// line ends that the program reads, so that the source stays readable and
// diffable while the shipped file has the program's code page.
//
//   kt_to_cp1251 INPUT OUTPUT
//
// A character that the code page lacks (or malformed UTF-8) fails the build
// instead of turning silently into '?'.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "atomic_file.h"
#include "kt/cp1251.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        (void)std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::string utf8{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    std::string lf;
    lf.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            continue;
        }
        lf += utf8[i];
    }
    std::string text;
    std::size_t lineNo = 0;
    for (std::size_t pos = 0; pos < lf.size();) {
        const std::size_t nl = std::min(lf.find('\n', pos), lf.size());
        const std::string line = lf.substr(pos, nl - pos);
        const std::string converted = kt::cp1251::FromUtf8(line);
        ++lineNo;
        if (std::count(converted.begin(), converted.end(), '?') !=
            std::count(line.begin(), line.end(), '?')) {
            (void)std::fprintf(stderr, "%s: %s:%zu holds text that Windows-1251 cannot store\n",
                               argv[0], argv[1], lineNo);
            return 1;
        }
        text += converted;
        if (nl < lf.size()) {
            text += '\n';
        }
        pos = nl + 1;
    }
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    const kt::FileResult r = kt::WriteFileAtomically(argv[2], out);
    if (!r) {
        (void)std::fprintf(stderr, "%s: %s\n", argv[0], r.message.c_str());
        return 1;
    }
    return 0;
}
