/*
 * Hands each libFuzzer input to RunXls and returns what Verdict makes of it.
 */
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return zz::fuzz::Verdict(zz::fuzz::RunXls(data, size));
}
