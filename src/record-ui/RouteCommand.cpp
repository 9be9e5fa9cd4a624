#include "record-ui/RouteCommand.h"

namespace RouteCommand {

Reply screenCommand(RouteState state)
{
    switch (state) {
    case RouteState::countingDown:
    case RouteState::recording:
    case RouteState::paused:
        return Reply::stop;
    case RouteState::starting:
    case RouteState::finishing:
        return Reply::ignore;
    case RouteState::voiceNote:
        return Reply::voiceFirst;
    case RouteState::idle:
    case RouteState::choosing:
        break;
    }
    return Reply::open;
}

Reply voiceCommand(RouteState state)
{
    if (state == RouteState::voiceNote)
        return Reply::stop;
    return mayBegin(state) ? Reply::open : Reply::screenFirst;
}

Reply begin(RouteState state)
{
    switch (state) {
    case RouteState::idle:
    case RouteState::choosing:
        return Reply::open;
    case RouteState::voiceNote:
        return Reply::voiceFirst;
    case RouteState::countingDown:
    case RouteState::starting:
    case RouteState::recording:
    case RouteState::paused:
    case RouteState::finishing:
        break;
    }
    return Reply::ignore;
}

bool mayBegin(RouteState state)
{
    return begin(state) == Reply::open;
}

bool screenQuiet(RouteState state)
{
    return mayBegin(state) || state == RouteState::voiceNote;
}

bool isBusy(RouteState state)
{
    return !mayBegin(state);
}

bool hasRecording(RouteState state)
{
    return state == RouteState::recording || state == RouteState::paused;
}

} // namespace RouteCommand
