// libFuzzer target for the statement's date conversion: any byte string goes
// in; the run stops on a crash or on the first broken property.
#include "fuzz/date_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto failure = fuzz::check_de_datum(text)) {
        std::fprintf(stderr, "date check failed: %s\n", failure->c_str());
        std::abort();
    }
    return 0;
}
