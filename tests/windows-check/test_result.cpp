#include "tests/windows-check/test_result.h"

namespace dx::check {

const char* verdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::passed:
            return "passed";
        case Verdict::failed:
            return "failed";
        case Verdict::skipped:
            return "skipped";
    }
    return "?";
}

}  // namespace dx::check
