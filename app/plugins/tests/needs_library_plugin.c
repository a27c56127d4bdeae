/* A mode plug-in that needs a shared library the machine lacks, as an
 * installed mode plug-in is without its recommended media or web engine
 * libraries: the loader must say why it did not load and go on, and the
 * program then offers no such mode. */
#include "KTplugin.h"

int kt_test_needed_function(void);

KT_PLUGIN_EXPORT void GetPluginInfo(TPluginInfo* info) {
    info->Name = "Needs a missing library";
    info->HasMode = (unsigned char)kt_test_needed_function();
    info->HasInfoPanel = 0;
    info->ModeName = "Mode of a missing library";
    info->PanelName = "";
    info->UsesRenderWindow = 0;
}
