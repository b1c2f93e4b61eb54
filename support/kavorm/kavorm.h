/* The plant-model library: plants of one heating and one cooling path, each from its
 * gain, delay time Tu and balance time Tg. Orvandel links it and loads it by name
 * ("kavorm.so" in the program folder); one process may hold many plants.
 *
 * The model (per path): the path's input passes a pure dead time of Tu seconds and
 * then a first-order lag with time constant Tg and the path's gain, so that the step
 * response's inflection tangent shows exactly Tu and Tg (the classic dead time and
 * lag plant). The heating path raises, the cooling path lowers the result d (in % of
 * the measuring range); the process value is d scaled onto the range:
 *   direction 1: range start + d * (range end - range start) / 100
 *   direction 0: the inverse value, range end - d * (range end - range start) / 100,
 *                returned plus the range end (the caller subtracts the range end).
 * Inputs: with actuator type 1 a motor actuator with the given running time moves by
 * the heating (up) and cooling (down) switches between 0 and 100 % and feeds the
 * heating path; otherwise the heating path gets 100 * heating switch + heating %, the
 * cooling path 100 * cooling switch + cooling %.
 * Outputs: process value; second output: the actuator position in % (for the motor
 * actuator its position, otherwise the heating input in effect, 0..100); the two
 * 16-bit outputs: the heating and the cooling path's share of d in 0.1 % (saturated).
 * The extra start values and the reserved parameters are kept but not used.
 *
 * All blocks are little-endian and packed:
 *   start block, 26 bytes: float range start, float range end, float step time (s),
 *     float extra 1, float extra 2, float actuator running time (s),
 *     int8 direction, int8 actuator type
 *   input block, 23 bytes: float heating %, float cooling %, three floats (unused),
 *     int8 heating switch, int8 cooling switch, int8 (unused)
 *   output block, 12 bytes: float process value, float second output, int16, int16
 *   parameters, 8 floats: reserved, heating Tu, heating Tg, heating gain, reserved,
 *     cooling Tu, cooling Tg, cooling gain
 *
 * Every function but PlantTutgCreate returns 0 on success and a negative value when
 * the handle is not a live plant of this library or an argument is unusable; the plant
 * is then left as it was. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum { KAVORM_OK = 0, KAVORM_BAD_HANDLE = -1, KAVORM_BAD_ARGUMENT = -2, KAVORM_NOT_STARTED = -3 };

/* A new plant, or null. */
void* PlantTutgCreate(void);
/* (Re)starts the plant from the start block: every state back to 0. A step time of 0
 * or less is refused. */
int PlantTutgInit(void* plant, const void* start);
int PlantTutgGetPara(void* plant, float* para);
/* Takes new parameters (times below 0 or values that are not finite are refused); a
 * started plant restarts its paths. */
int PlantTutgSetPara(void* plant, const float* para);
/* One step of the start block's step time. */
int PlantTutgCycle(void* plant, const void* input, void* output);
int PlantTutgDestroy(void* plant);

#ifdef __cplusplus
}
#endif
