#include "record-ui/RouteCommand.h"

namespace RouteCommand {

Reply screenCommand(RouteState state, bool voiceNote)
{
    switch (state) {
    case RouteState::countingDown:
    case RouteState::recording:
    case RouteState::paused:
        return Reply::stop;
    case RouteState::starting:
    case RouteState::finishing:
        return Reply::ignore;
    case RouteState::idle:
    case RouteState::choosing:
        break;
    }
    return voiceNote ? Reply::voiceFirst : Reply::open;
}

Reply voiceCommand(RouteState state)
{
    return mayBegin(state) ? Reply::open : Reply::screenFirst;
}

bool mayBegin(RouteState state)
{
    return state == RouteState::idle || state == RouteState::choosing;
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
