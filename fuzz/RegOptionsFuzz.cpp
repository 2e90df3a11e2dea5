// reg.exe's command line, carried out against the registry store of the
// fuzz program's own host folder: any arguments are read and acted on
// without a fault, with exit code 0 or 1, and a value that ADD reports as
// written is found again by QUERY. The input is the arguments, one per line;
// a question is answered yes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzArguments.h"
#include "FuzzHost.h"
#include "platform/host/Text.h"
#include "platform/tools/RegTool.h"

namespace {

int Reg(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    std::ostringstream out, err;
    std::istringstream in("yes\n");
    const int code = platform::RunRegTool(arguments, out, err, in);
    if (code != 0 && code != 1) std::abort();
    if (output) *output = out.str();
    return code;
}

// The value an "ADD key /v name ... /f" of a single value names, or nothing.
const std::string* AddedValueName(const std::vector<std::string>& arguments) {
    if (arguments.size() < 5 || platform::TextUpper(arguments[0]) != "ADD" || platform::TextUpper(arguments[2]) != "/V" ||
        platform::TextUpper(arguments.back()) != "/F")
        return nullptr;
    return &arguments[3];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzhost::PrivateHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments = fuzzhost::ArgumentLines(data, size);
    // An argument of a real command line holds no NUL.
    for (const std::string& argument : arguments)
        if (argument.find('\0') != std::string::npos) return 0;

    std::string output;
    if (Reg(arguments, &output) != 0) return 0;
    if (const std::string* name = AddedValueName(arguments);
        name && output.find("completed successfully") != std::string::npos) {
        std::vector<std::string> query = {"QUERY", arguments[1], "/v", *name};
        for (const std::string& argument : arguments)
            if (platform::TextUpper(argument) == "/REG:32" || platform::TextUpper(argument) == "/REG:64")
                query.push_back(argument);
        if (Reg(query) != 0) std::abort();
    }
    return 0;
}
