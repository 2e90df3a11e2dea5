// The sd-bus calls of the host layer for the static console tools, where
// libsystemd comes as a shared library only: it is loaded when the service
// manager is first asked instead of at start, as most runs never ask it and
// loading it with the libraries it needs costs a short run more than its own
// work. Without the library the bus cannot be opened, as when no manager
// answers.
#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

void* Library() {
    static void* const library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Function>
Function* Real(const char* name) {
    void* const library = Library();
    return library ? reinterpret_cast<Function*>(::dlsym(library, name)) : nullptr;
}

}  // namespace

// Each call finds its function in the library once.
#define SD_BUS_CALL(name, unloaded, ...)                                    \
    static auto* const real = Real<decltype(name)>(#name);                  \
    return real ? real(__VA_ARGS__) : unloaded

extern "C" {

int sd_bus_new(sd_bus** bus) { SD_BUS_CALL(sd_bus_new, -ENOSYS, bus); }
int sd_bus_set_address(sd_bus* bus, const char* address) { SD_BUS_CALL(sd_bus_set_address, -ENOSYS, bus, address); }
int sd_bus_set_bus_client(sd_bus* bus, int b) { SD_BUS_CALL(sd_bus_set_bus_client, -ENOSYS, bus, b); }
int sd_bus_set_method_call_timeout(sd_bus* bus, uint64_t usec) {
    SD_BUS_CALL(sd_bus_set_method_call_timeout, -ENOSYS, bus, usec);
}
int sd_bus_start(sd_bus* bus) { SD_BUS_CALL(sd_bus_start, -ENOSYS, bus); }
sd_bus* sd_bus_unref(sd_bus* bus) { SD_BUS_CALL(sd_bus_unref, nullptr, bus); }
sd_bus* sd_bus_close_unref(sd_bus* bus) { SD_BUS_CALL(sd_bus_close_unref, nullptr, bus); }

int sd_bus_call_method(sd_bus* bus, const char* destination, const char* path, const char* interface,
                       const char* member, sd_bus_error* error, sd_bus_message** reply, const char* types, ...) {
    static auto* const real = Real<decltype(sd_bus_call_methodv)>("sd_bus_call_methodv");
    if (!real) return -ENOSYS;
    va_list arguments;
    va_start(arguments, types);
    const int result = real(bus, destination, path, interface, member, error, reply, types, arguments);
    va_end(arguments);
    return result;
}

void sd_bus_error_free(sd_bus_error* error) {
    static auto* const real = Real<decltype(sd_bus_error_free)>("sd_bus_error_free");
    if (real) real(error);
}
int sd_bus_error_is_set(const sd_bus_error* error) { SD_BUS_CALL(sd_bus_error_is_set, 0, error); }

sd_bus_message* sd_bus_message_unref(sd_bus_message* message) { SD_BUS_CALL(sd_bus_message_unref, nullptr, message); }
int sd_bus_message_read(sd_bus_message* message, const char* types, ...) {
    static auto* const real = Real<decltype(sd_bus_message_readv)>("sd_bus_message_readv");
    if (!real) return -ENOSYS;
    va_list arguments;
    va_start(arguments, types);
    const int result = real(message, types, arguments);
    va_end(arguments);
    return result;
}
// The library has a C library of its own in a static program, with its own
// heap: the caller frees the strings with ours, so it gets copies.
int sd_bus_message_read_strv(sd_bus_message* message, char*** strings) {
    static auto* const real = Real<decltype(sd_bus_message_read_strv)>("sd_bus_message_read_strv");
    static auto* const libraryFree = Real<void(void*)>("free");
    if (!real || !libraryFree) return -ENOSYS;
    char** read = nullptr;
    const int result = real(message, &read);
    if (result < 0 || !read) {
        *strings = nullptr;
        return result;
    }
    std::size_t count = 0;
    while (read[count]) ++count;
    char** copies = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
    bool copied = copies != nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        if (copied) copied = (copies[i] = ::strdup(read[i])) != nullptr;
        libraryFree(read[i]);
    }
    libraryFree(read);
    if (!copied) {
        for (std::size_t i = 0; copies && copies[i]; ++i) std::free(copies[i]);
        std::free(copies);
        *strings = nullptr;
        return -ENOMEM;
    }
    *strings = copies;
    return result;
}
int sd_bus_message_skip(sd_bus_message* message, const char* types) {
    SD_BUS_CALL(sd_bus_message_skip, -ENOSYS, message, types);
}
int sd_bus_message_peek_type(sd_bus_message* message, char* type, const char** contents) {
    SD_BUS_CALL(sd_bus_message_peek_type, -ENOSYS, message, type, contents);
}
int sd_bus_message_enter_container(sd_bus_message* message, char type, const char* contents) {
    SD_BUS_CALL(sd_bus_message_enter_container, -ENOSYS, message, type, contents);
}
int sd_bus_message_exit_container(sd_bus_message* message) {
    SD_BUS_CALL(sd_bus_message_exit_container, -ENOSYS, message);
}

}  // extern "C"
