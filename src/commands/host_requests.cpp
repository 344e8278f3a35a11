// Requests for the host itself: a superuser command and a toast. Both release their reply here.

#include <memory>
#include <stdexcept>
#include <string>

#include "commands/operation_codes.h"
#include "rireruve/ZEDezizeRarav.h"

using namespace rireruve::commands;

std::string ZEDezizeRarav::runSuCmd(const char* command) {
    // Assigning a null pointer to msg1 below would be undefined behaviour.
    if (command == nullptr) throw std::invalid_argument("ZEDezizeRarav::runSuCmd: null command");
    Bean request(kSuperuserCommand);
    request.msg1 = command;
    const std::unique_ptr<Bean> reply(sendMsg(&request));
    // The text is moved out before reply's destructor frees the record.
    return std::move(reply->msg1);
}

// Without the cast this overload would pick itself and recurse without end.
std::string ZEDezizeRarav::runSuCmd(char* command) { return runSuCmd(static_cast<const char*>(command)); }

void ZEDezizeRarav::toast(const char* text, int value) {
    if (text == nullptr) throw std::invalid_argument("ZEDezizeRarav::toast: null text");
    Bean request(kToast);
    request.msg1 = text;
    // The integer travels in width, not in x as in the VPN and proxy requests.
    request.width = value;
    const std::unique_ptr<Bean> reply(sendMsg(&request));
}
