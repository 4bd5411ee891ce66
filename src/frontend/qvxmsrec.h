// Receiving messages: the options object is copied into `opts`, the image size and the text streams, and
// the INI-file and render-control handlers answer their messages.
#pragma once

#include "frontend/options.h"
#include "frontend/qvxms.h"

int Receive_RenderOptions(QVXMSData* object, QVXMSData* reply, int mode);
int SetCommandOption(QVXMSData* object, uint32_t key, shelldata* command);
int Receive_ReadINIFile(QVXMSData* message, QVXMSData* reply, int mode);
int Receive_WriteINIFile(QVXMSData* message, QVXMSData* reply, int mode);
int Receive_RenderAll(QVXMSData* message, QVXMSData* reply, int mode);
int Receive_RenderArea(QVXMSData* message, QVXMSData* reply, int mode);
int Receive_RenderStop(QVXMSData* message, QVXMSData* reply, int mode);
