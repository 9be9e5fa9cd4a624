#include "platform/AudioInputs.h"

namespace AudioInputs {

InputsWatch& inputsWatch()
{
    static InputsWatch watch;
    return watch;
}

} // namespace AudioInputs
