// Ids of the program's own resources that the code asks for by number (plain #defines: the
// resource compiler reads this file too).
#pragma once

// The program's icon (RT_GROUP_ICON); the lowest id, which Explorer shows for the file.
#define KVR8_ICON_ID 1
