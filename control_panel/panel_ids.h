/* Resource and command ids of the control panel. Shared by the resource
   script and the code, so they are plain defines: the resource compiler
   understands nothing else. */
#ifndef CONTROL_PANEL_PANEL_IDS_H
#define CONTROL_PANEL_PANEL_IDS_H

#define IDR_CPU_MENU 101
#define IDB_CPU_TOOLBAR 102

#define ID_CPU_PAUSE 41002
#define ID_CPU_RESUME 41003
#define ID_CPU_RESET 41004
#define ID_CPU_NMI 41005
#define ID_CPU_IRQ 41006
#define ID_ABOUT 41016

#endif
