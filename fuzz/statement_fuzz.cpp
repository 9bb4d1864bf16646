// libFuzzer target for write_statement: arbitrary names, clubs, activities,
// dates and hours, written to a file in a temporary folder under the
// offscreen platform. The run stops on a crash or the first broken property.
#include "fuzz/statement_check.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv); // lives for the whole run
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto failure = fuzz::check_statement(text, folder->filePath("abrechnung.pdf"))) {
        std::fprintf(stderr, "statement check failed: %s\n", failure->c_str());
        std::abort();
    }
    return 0;
}
