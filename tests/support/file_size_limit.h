#pragma once
// Limits how large a file this process writes may grow (RLIMIT_FSIZE) while the object lives:
// a write that would pass the limit writes up to it, and the next one fails with EFBIG
// after the SIGXFSZ signal, which is ignored unless another handler is given. The limit
// and the handler are put back when the object goes. For tests of write failures.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace kestrune::ktest {

class File_Size_Limit {
public:
    explicit File_Size_Limit(int64_t bytes, void (*on_signal)(int) = SIG_IGN) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, on_signal);
        rlimit lim = old_;
        lim.rlim_cur = static_cast<rlim_t>(bytes);
        set_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~File_Size_Limit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    File_Size_Limit(const File_Size_Limit&) = delete;
    File_Size_Limit& operator=(const File_Size_Limit&) = delete;
    // The limit is in force.
    bool set() const { return set_; }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
    bool set_ = false;
};

}  // namespace kestrune::ktest
