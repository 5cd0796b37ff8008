// Memory for one callback record and everything hanging from it, freed in one go.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace siplib {

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // A zeroed T owned by the arena.
    template <typename T>
    T* make() {
        auto block = std::make_unique<unsigned char[]>(sizeof(T));
        std::memset(block.get(), 0, sizeof(T));
        T* result = reinterpret_cast<T*>(block.get());
        blocks_.push_back(std::move(block));
        return result;
    }

    // A zero-terminated copy; null stays null.
    char* text(const char* s) { return s ? text(std::string_view(s)) : nullptr; }
    char* text(std::string_view s) {
        auto block = std::make_unique<unsigned char[]>(s.size() + 1);
        std::memcpy(block.get(), s.data(), s.size());
        block[s.size()] = 0;
        char* result = reinterpret_cast<char*>(block.get());
        blocks_.push_back(std::move(block));
        return result;
    }

private:
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
};

}  // namespace siplib
