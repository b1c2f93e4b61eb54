/* The user-interface language library: one shared library per language
 * ("Hullan2<letter>.so" in the program folder) holding the program's resource
 * strings, menus and toolbars by id. Orvandel loads it with dlopen and resolves
 * these functions by name. Texts are UTF-8. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the string with the id into buf (at most size-1 bytes, never splitting a
 * UTF-8 sequence, always terminated when size > 0). Returns the length of the whole
 * string in bytes, or -1 when the library has no string with that id. */
int HullanGetString(unsigned id, char* buf, int size);

/* The text of control `control` of dialog template `dialog` (control 0: the caption),
 * copied as HullanGetString does; -1 when this template has no text for the control.
 * Template 0 holds the texts of the standard buttons (OK 1, Cancel 2, Help 9, Yes 6,
 * No 7, ...); a dialog's own text for such a button takes precedence. */
int HullanGetDialogText(unsigned dialog, unsigned control, char* buf, int size);

/* The menu or toolbar template with the id, or null. The text stays valid while the
 * library is loaded. Menu template lines (indentation free):
 *   POPUP "<text>"  ...  END        a popup with the items up to its END
 *   ITEM <command id> "<text>"      a command ("\t" separates the accelerator text)
 *   SEPARATOR
 * Toolbar template lines:
 *   BUTTON <command id> <icon name>
 *   SEPARATOR
 * Quoted texts use the escapes \" \\ \t \n. */
const char* HullanGetMenu(unsigned id);
const char* HullanGetToolbar(unsigned id);

/* The language letter of the library ('G', 'E', ...). */
char HullanGetLanguage(void);

#ifdef __cplusplus
}
#endif
