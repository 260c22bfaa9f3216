// Calls of the formatter's fronts that must not compile. Each case is
// compiled alone (-DKE_CASE=name) by a test that expects the compiler to
// refuse it with a message naming the fault (tests/str/extra.cmake); the
// case "fine" must compile, so the harness itself is known to work.
#include <cstdint>

#include "toolkit/screen.h"
#include "toolkit/strfmt.h"

namespace {
char buf[64];
char huge[40000];
}  // namespace

void misuse() {
#if defined(KE_CASE_fine)
    StrFmt(buf, "%ld %s %f %c", int32_t(1), "t", 1.5, 'c');
    ScrPrintAt(0, 0, "%d", 1);
#elif defined(KE_CASE_too_few_arguments)
    StrFmt(buf, "%d %d", 1);
#elif defined(KE_CASE_too_many_arguments)
    StrFmt(buf, sizeof buf, "%d", 1, 2);
#elif defined(KE_CASE_text_for_a_number)
    StrPrint(buf, "%ld", "text");
#elif defined(KE_CASE_number_for_a_text)
    ScrPrintAt(0, 0, "%s", 5);
#elif defined(KE_CASE_integer_for_a_float)
    ScrPrintField(0, 0, 10, 0, "%f", 2);
#elif defined(KE_CASE_array_above_the_limit)
    StrFmt(huge, "%d", 1);
#elif defined(KE_CASE_pointer_without_a_size)
    char* p = buf;
    StrFmt(p, "%d", 1);
#endif
}
