// A literal nullptr, 0 and NULL passed to each call that has a const and a non-const pointer form,
// as code written for the one form passed them. It is compiled with the strictest warnings each
// compiler has, as errors, so that a form the headers lose or make ambiguous fails the build; run,
// it checks that each literal is handled as a null pointer: the record is left as it was, and
// sendMsg and runSuCmd throw std::invalid_argument before anything is sent.
#include <rireruve/Bean.h>
#include <rireruve/ZEDezizeRarav.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool passed, const std::string& what) {
    if (passed) return;
    ++failures;
    std::fprintf(stderr, "null_literals: %s failed\n", what.c_str());
}

bool throwsInvalidArgument(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::invalid_argument&) {
        return true;
    } catch (...) {
    }
    return false;
}

struct Form {
    const char* name;
    std::function<void(Bean&)> setJson;
    std::function<void()> sendMsg;
    std::function<void()> runSuCmd;
};

}  // namespace

int main() {
    const std::vector<Form> forms = {
        {"nullptr", [](Bean& record) { record.setJson(nullptr); }, [] { delete ZEDezizeRarav::sendMsg(nullptr); },
         [] { ZEDezizeRarav::runSuCmd(nullptr); }},
        {"0", [](Bean& record) { record.setJson(0); }, [] { delete ZEDezizeRarav::sendMsg(0); },
         [] { ZEDezizeRarav::runSuCmd(0); }},
        {"NULL", [](Bean& record) { record.setJson(NULL); }, [] { delete ZEDezizeRarav::sendMsg(NULL); },
         [] { ZEDezizeRarav::runSuCmd(NULL); }},
    };
    for (const Form& form : forms) {
        Bean record(0x8003);
        record.msg1 = "kept";
        record.flag = true;
        record.x = 7;
        form.setJson(record);
        check(record.type == 0x8003 && record.msg1 == "kept" && record.flag && record.x == 7,
              std::string("setJson(") + form.name + ") leaves the record");
        check(throwsInvalidArgument(form.sendMsg), std::string("sendMsg(") + form.name + ") throws");
        check(throwsInvalidArgument(form.runSuCmd), std::string("runSuCmd(") + form.name + ") throws");
    }
    return failures == 0 ? 0 : 1;
}
