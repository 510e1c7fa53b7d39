// Benchmark of the XML reader on documents built to make a reader slow, against a plain document
// of the same size: a reader whose time grows with the square of the document shows it here as a
// growing ratio (each doubling of the size doubles it). Prints figures only; nothing here passes
// or fails on time.
//   xml_reader_benchmark [KiB]   (the largest size; 256 by default, halved down to 32 KiB)
//
// - plain: "<r>", then 4 KiB texts each followed by "<a/>" (few texts, few elements);
// - texts: "<r>", then "x<a/>" over and over (a text between every two elements, no "&");
// - namespaces: the same, after a root element that declares a namespace prefix with every 16
//   bytes of the document's first half (all of them in scope for every element).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "installer/platform/xml_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string plainDocument(size_t bytes) {
    std::string document = "<r>";
    const std::string piece = std::string(4096 - 4, 'x') + "<a/>";
    while (document.size() + piece.size() + 4 <= bytes)
        document += piece;
    return document + std::string(bytes - document.size() - 4, 'x') + "</r>";
}

// "x<a/>" up to `bytes` after `start`, then the root's end tag.
std::string textsAfter(std::string document, size_t bytes) {
    while (document.size() + 5 + 4 <= bytes)
        document += "x<a/>";
    return document + std::string(bytes - document.size() - 4, 'x') + "</r>";
}

std::string namespacesDocument(size_t bytes) {
    std::string root = "<r";
    for (size_t i = 0; root.size() < bytes / 2; ++i) {
        char declaration[32];
        std::snprintf(declaration, sizeof declaration, " xmlns:p%05zx='u'", i % 0x100000);
        root += declaration;
    }
    return textsAfter(root + ">", bytes);
}

// The best time of reading `document`, in milliseconds, over rounds that take about half a second
// in all (at least one); exits when the document is not read as well-formed.
double readTime(const std::string& document) {
    double best = 1e300, total = 0;
    size_t elements = 0;
    for (int round = 0; round < 50 && (round < 3 || total < 500); ++round) {
        elements = 0;
        const auto start = Clock::now();
        const dx::Status read =
            dx::readXmlDocument(document, [&](const dx::XmlElement&) { ++elements; });
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!read) {
            std::fprintf(stderr, "%s\n", read.error().text().c_str());
            std::exit(1);
        }
        best = std::min(best, ms);
        total += ms;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    if (largest < 32) {
        std::fprintf(stderr, "usage: xml_reader_benchmark [KiB >= 32]\n");
        return 2;
    }
    std::printf("%8s %12s %12s %14s  (best of rounds, ms)\n", "size", "plain", "texts",
                "namespaces");
    double plain = 0, texts = 0, namespaces = 0;
    double previousTexts = 0, previousNamespaces = 0;
    size_t kib = largest;
    while (kib / 2 >= 32)
        kib /= 2;
    for (; kib <= largest; kib *= 2) {
        const size_t bytes = kib * 1024;
        plain = readTime(plainDocument(bytes));
        texts = readTime(textsAfter("<r>", bytes));
        namespaces = readTime(namespacesDocument(bytes));
        std::printf("%5zu KiB %12.3f %12.3f %14.3f", kib, plain, texts, namespaces);
        if (previousTexts > 0)
            std::printf("   x%.1f, x%.1f on the half size", texts / previousTexts,
                        namespaces / previousNamespaces);
        std::printf("\n");
        previousTexts = texts;
        previousNamespaces = namespaces;
    }
    std::printf("ratio at %zu KiB: texts / plain %.2f, namespaces / plain %.2f\n", largest,
                texts / plain, namespaces / plain);
    return 0;
}
