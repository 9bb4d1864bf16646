// libFuzzer target for the hours reader: any byte string goes in; the run
// stops on a crash or on the first property that check_hours() finds broken.
#include "fuzz/hours_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto failure = fuzz::check_hours(text)) {
        std::fprintf(stderr, "hours check failed: %s\n", failure->c_str());
        std::abort();
    }
    return 0;
}
