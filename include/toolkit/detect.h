// One-time detection of the display adapters the machine carries: the model
// byte, the EGA BIOS (int 10h AX = 1200h BL = 10h), a write/read-back test of
// the CRT controllers at 3B4h and 3D4h, and two tests of the professional
// graphics controller's shared memory at C600h. Every probe puts back what it
// changed. Reaches the machine only through the BIOS video gate.
#pragma once

#include <cstdint>

// Detection state. -1 means "not yet detected", -2 "absent"; a present value
// of VidMda/VidCga/VidEga is the display class the adapter drives (0
// monochrome, 1 colour). Only VidDetect writes these.
extern int16_t VidDetected;     // 0, then 1
extern uint8_t VidModel;        // machine model byte from FFFF:000E; 0 until read
extern int16_t VidMda;          // 0 present, -2 absent
extern int16_t VidCga;          // 1 present, -2 absent
extern int16_t VidEga;          // 1 on a colour display, 0 on a monochrome one, -2 absent
extern int16_t VidPgc;          // 1 emulating the colour adapter, 2 beside it, -2 absent
extern int16_t VidEgaMemory;    // EGA memory in KB: 64, 128, 192, 256; 0 until known
extern int16_t VidEgaSwitches;  // CL the EGA query returned, 0..255; -1 until asked

// Fills the state words on its first call; later calls return at once,
// touching nothing. Returns the machine model byte.
uint8_t VidDetect();

// Copies the byte at FFFF:000E into VidModel and returns it.
uint8_t VidReadModel();

// 1 if a CRT controller answers at 3B4h/3B5h (cls 0) or 3D4h/3D5h (cls != 0):
// cursor-location-low (register 0Fh) takes 5Ah and reads it back. The
// register's value is put back; the index stays selecting 0Fh.
int16_t VidProbeCrtc(int16_t cls);

// 1 if the byte at C600:03DB keeps a value written to it, else 0; the byte is
// put back.
int16_t VidProbePgc();

// 1 if port 3D4h reads back the byte stored at C600:03D4 (the controller
// there is the PGC's emulation), else 2; the byte is put back.
int16_t VidPgcEmulates();

// Program-start state of the detection words, for tests.
void VidDetectResetState();
