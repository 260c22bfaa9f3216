// Program-start state of the whole video layer.
#include "toolkit/video.h"

void VidResetState() {
    VidBiosResetState();
    VidDetectResetState();
    VidScreenResetState();
    VidModeResetState();
}
