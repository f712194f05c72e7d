// Creates the "Properties" window of the main window and links it to the layout.
#pragma once

class TForm1;
class TPropertiesForm;

TPropertiesForm* InstallInspector(TForm1& form);
