// Inputs shared by the benchmarks: a whole file read into memory, and the UBL example invoice
// grown to a given size.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace velmor::bench {

// The file's bytes; a file that cannot be read ends the benchmark.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The invoice with its `cac:InvoiceLine` elements repeated until the text reaches `bytes`. Each
// line's own ID is its first cbc:ID; the copies are renumbered so that they stay distinct.
inline std::string large_invoice(const std::string& invoice, std::size_t bytes) {
    const std::string open = "<cac:InvoiceLine>";
    const std::string close = "</cac:InvoiceLine>";
    const std::size_t first = invoice.find(open);
    const std::size_t last = invoice.rfind(close);
    if (first == std::string::npos || last == std::string::npos) {
        std::fprintf(stderr, "the invoice has no cac:InvoiceLine\n");
        std::exit(2);
    }
    const std::size_t lines_end = last + close.size();
    const std::string lines = invoice.substr(first, lines_end - first);
    std::string out = invoice.substr(0, lines_end);
    out.reserve(bytes + invoice.size());
    std::size_t id = 1000;
    while (out.size() < bytes) {
        std::size_t from = 0;
        while (true) {
            const std::size_t line = lines.find(open, from);
            if (line == std::string::npos) break;
            const std::size_t value = lines.find("<cbc:ID>", line) + 8;
            const std::size_t value_end = lines.find('<', value);
            out.append(lines, from, value - from);
            out += std::to_string(id++);
            from = value_end;
        }
        out.append(lines, from, std::string::npos);
    }
    out.append(invoice, lines_end, std::string::npos);
    return out;
}

}  // namespace velmor::bench
