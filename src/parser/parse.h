// Parsing the scene into the scene record `Frame`, and emptying it again at the end of a frame.
#pragma once

void Parse();
void Destroy_Frame();  // accepts an empty scene
