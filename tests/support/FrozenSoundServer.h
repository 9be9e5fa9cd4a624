#pragma once

// The test desktop's sound server process, stopped (SIGSTOP) for the life of the object: it takes
// connections but answers nothing.
class FrozenSoundServer {
public:
    FrozenSoundServer();
    ~FrozenSoundServer();
    FrozenSoundServer(const FrozenSoundServer&) = delete;
    FrozenSoundServer& operator=(const FrozenSoundServer&) = delete;
    bool frozen = false;

private:
    int pid = 0;
};
