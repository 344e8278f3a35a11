// A library with a hole: it calls a function that no library defines.
void rireruve_consumer_missing_function();

void rireruve_consumer_broken_call();
void rireruve_consumer_broken_call() { rireruve_consumer_missing_function(); }
