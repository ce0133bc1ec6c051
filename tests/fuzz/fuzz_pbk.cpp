// PBK text: compiled into a book file in the scratch folder, which must then
// load as a book.
#include <sstream>

#include "book/book.h"
#include "book/compiler.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::prepareEngine();
    fuzz::resetSearch();
    std::string source = fuzz::writeInput("fuzz.pbk", data, size);
    std::ostringstream out;
    std::string book = fuzz::scratchFile("fuzz.bin");
    CompileBook(source, book, out);
    LoadBook(book);
    LoadBook("");
    return 0;
}
