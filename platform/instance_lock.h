#pragma once
// The test whether another instance of the program is running: an exclusive lock on the
// file "Kestrune.lock" in the app data folder, held while the instance runs. The lock is
// the kernel's (flock), so it goes with the process however the process ends; a lock file
// left behind by a crashed instance does not count as a running instance.
#include <string>

namespace kestrune {

class Instance_Lock {
public:
    Instance_Lock() = default;
    ~Instance_Lock();
    Instance_Lock(const Instance_Lock&) = delete;
    Instance_Lock& operator=(const Instance_Lock&) = delete;

    // Takes the lock in folder. False when another holder (another process, or another
    // Instance_Lock) has it, or when the lock file cannot be opened. Taking the lock of
    // the folder this object already holds gives true; another folder releases the old
    // lock first.
    bool Take(const std::string& folder);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string folder_;
};

// The lock of this program run, taken by the race window's start-up.
Instance_Lock& Program_Instance_Lock();

}  // namespace kestrune
