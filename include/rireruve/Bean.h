// The one message record: every request to the local service and every reply from it is a Bean.
#ifndef RIRERUVE_BEAN_H
#define RIRERUVE_BEAN_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "rireruve/abi.h"
#include "rireruve/export.h"
#include "rireruve/null_literal.h"

class RIRERUVE_API Bean {
public:
    // A new record holds `type`, empty texts, `flag` false and the four integers -1.
    explicit Bean(std::int64_t typeCode) noexcept : type(typeCode) {}

    // The request text: one compact JSON object with the eleven fields in ascending key order,
    // then one line feed. Texts are written up to their first NUL byte; bytes from 0x80 up pass
    // unchanged. Throws std::bad_alloc when memory runs out.
    RIRERUVE_ABI std::string getJson() const;

    // Reads a reply text (up to its first NUL byte; a null pointer counts as the empty text) and
    // overwrites each field that the text supplies in its accepted kind. Text that is not valid
    // JSON, or whose value is not an object, leaves the record unchanged. Only reads the text and
    // reports nothing; the one exception is std::bad_alloc when memory runs out, and the record is
    // then unchanged too.
    RIRERUVE_ABI void setJson(const char* text);
    // The first form of the call, kept for the programs built against it; the text is only read.
    RIRERUVE_ABI void setJson(char* text);
    // With both forms above, a literal null pointer matches neither better, so nullptr, and 0 or
    // NULL, have forms of their own (<rireruve/null_literal.h>). Any value of 0's or NULL's type
    // counts as null there, as only those literals are meant to reach it.
    RIRERUVE_ABI void setJson(std::nullptr_t) { setJson(static_cast<const char*>(nullptr)); }
    template <typename NullLiteral, rireruve::detail::IfNullLiteral<NullLiteral> = 0>
    RIRERUVE_ABI void setJson(NullLiteral) {
        setJson(static_cast<const char*>(nullptr));
    }

    std::int64_t type;
    std::string msg1;
    std::string msg2;
    std::string msg3;
    std::string msg4;
    std::string msg5;
    bool flag = false;
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::int32_t width = -1;
    std::int32_t height = -1;
};

#endif
