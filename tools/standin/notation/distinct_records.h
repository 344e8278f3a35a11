// Two records that differ from each other in every field, `flag` included, each at values that a
// reply seldom carries. A text decoded into both shows what it does to each field: a field it sets
// ends up the same in both, a field it leaves still differs. The stand-in tells a text's fields
// this way, and the tests and fuzz targets start their records from them.
#ifndef RIRERUVE_STANDIN_NOTATION_DISTINCT_RECORDS_H
#define RIRERUVE_STANDIN_NOTATION_DISTINCT_RECORDS_H

#include <array>
#include <cstdint>

#include "rireruve/Bean.h"

namespace rireruve::standin {

inline std::array<Bean, 2> distinctRecords() {
    Bean first(0x5EED'0000'1234);
    first.msg1 = "keep-1";
    first.msg2 = "keep-2";
    first.msg3 = "keep-3";
    first.msg4 = "keep-4";
    first.msg5 = "keep-5";
    first.flag = false;
    first.x = 1111;
    first.y = -2222;
    first.width = 3333;
    first.height = -4444;
    Bean second(-77);
    second.msg1 = "old\x01";
    second.msg2 = "\xff";
    second.msg3 = "x";
    second.msg4 = "s";
    second.msg5 = "long text kept";
    second.flag = true;
    second.x = INT32_MIN;
    second.y = INT32_MAX;
    second.width = 7;
    second.height = 12345;
    return {first, second};
}

}  // namespace rireruve::standin

#endif
