#pragma once
// Makes the file permissions count for the calling thread while it lives, also when the
// tests run as root: the capabilities that pass over them (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH) leave the thread's effective set and come back at the end. A file
// without read permission then cannot be opened, as for an operator's account.
//
//     chmod(path.c_str(), 0200);
//     { File_Access_Checks checks; EXPECT_FALSE(handler.Open_File(path)); }
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrune::ktest {

class File_Access_Checks {
public:
    File_Access_Checks() {
        ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        if (!ok_) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ok_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~File_Access_Checks() {
        if (ok_) ::syscall(SYS_capset, &header_, saved_);
    }
    File_Access_Checks(const File_Access_Checks&) = delete;
    File_Access_Checks& operator=(const File_Access_Checks&) = delete;
    // False when the capabilities could not be read or set (the checks may then not hold).
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool ok_ = false;
};

}  // namespace kestrune::ktest
