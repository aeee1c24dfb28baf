#pragma once
// The test whether another instance of the program is running: an exclusive lock on the
// file "Kestrune.lock" in the app data folder, held while the instance runs. The lock is
// the kernel's (flock), so it goes with the process however the process ends; a lock file
// left behind by a crashed instance does not count as a running instance.
#include <string>

namespace kestrune {

class Instance_Lock {
public:
    enum class Result {
        Taken,           // this object holds the lock
        Held_Elsewhere,  // another process, or another Instance_Lock, holds it
        Cannot_Open,     // the lock file cannot be opened or locked (see the error text)
    };

    Instance_Lock() = default;
    ~Instance_Lock();
    Instance_Lock(const Instance_Lock&) = delete;
    Instance_Lock& operator=(const Instance_Lock&) = delete;

    // Takes the lock in folder. Taking the lock of the folder this object already holds
    // gives Taken; another folder releases the old lock first. A lock file that cannot be
    // written is locked all the same when it can be read. With Cannot_Open, `error` names
    // the lock file and the system's reason.
    Result Try_Take(const std::string& folder, std::string& error);
    // Try_Take without the error text: true only when the lock was taken.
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
