// Links the broken library beside rireruve's; the link must fail for the broken library's hole.
#include <rireruve/version.h>

void rireruve_consumer_broken_call();

int main() {
    rireruve_consumer_broken_call();
    return rireruve_version()[0] == '\0';
}
