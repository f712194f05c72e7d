// Creates the "Properties" window of the main window and links it to the layout.
#pragma once

class ToolHost;
class TPropertiesForm;

TPropertiesForm* InstallInspector(ToolHost& host);
