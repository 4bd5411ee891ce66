// Sending: the effective options built back into an options object (for the INI file written on request),
// the other message builders, and the notification hooks called through a run.
#pragma once

#include <cstdio>

#include "foundation/statsqvx.h"
#include "frontend/optin.h"
#include "frontend/options.h"
#include "frontend/qvxms.h"

class qvx_ostream_class;

void Write_INI_File();
// The options object as an INI file: 0; -8 when the file cannot be created; -1 when it could not be
// written completely.
int quvix_object2inifile(const char* name, QVXMSData* object);
int output_ini_option(const Ini_Parser_Table* row, QVXMSData* object, qvx_ostream_class* stream);
// The effective options of `opts`: 0, or the first message-system error (nothing is added after it).
int BuildRenderOptions(QVXMSData* object);
int BuildCommand(QVXMSData* object, uint32_t key, const shelldata* command);
int BuildRenderStatus(QVXMSData* object);
int BuildRenderStatistics(QVXMSData* object, COUNTER* counters);
int AddOIStatistic(QVXMSData* list, int index, COUNTER* counters);
int AddStatistic(QVXMSData* object, uint32_t key, COUNTER counter);
int BuildRTime(QVXMSData* object, uint32_t key, long parse, long photon, long trace, long total);

int Send_InitInfo();
int Send_RenderOptions();
int Send_RenderDone();
int Send_RenderStatus(const char* text);
int Send_RenderTime(long parse = 0, long photon = 0, long trace = 0);
int Send_RenderStatistics();
