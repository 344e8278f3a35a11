// Records the fuzz targets start from.
#ifndef RIRERUVE_TESTS_FUZZ_RECORDS_H
#define RIRERUVE_TESTS_FUZZ_RECORDS_H

#include "rireruve/Bean.h"

namespace rireruve::testing {

// No field at a value a reply could leave by accident: every field a text changes shows.
inline Bean sentinelRecord() {
    Bean bean(4242);
    bean.msg1 = "m1";
    bean.msg2 = "m2";
    bean.msg3 = "m3";
    bean.msg4 = "m4";
    bean.msg5 = "m5";
    bean.flag = true;
    bean.x = 11;
    bean.y = 22;
    bean.width = 33;
    bean.height = 44;
    return bean;
}

// The sentinel's opposite in every field, so that between them no write can pass unseen (a
// text setting `flag` to true is invisible on the first, to false on the second).
inline Bean otherSentinelRecord() {
    Bean bean(-4242);
    bean.flag = false;
    bean.x = -11;
    bean.y = -22;
    bean.width = -33;
    bean.height = -44;
    return bean;
}

}  // namespace rireruve::testing

#endif
