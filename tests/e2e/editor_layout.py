"""Where the editor's widgets sit on its 760 x 672 canvas, and the colours a test looks for."""

NEW_SEED_BUTTON = (210, 316, 120, 54)
PREVIEW_BUTTON = (340, 316, 110, 54)
DRAG_BOX = (566, 316, 174, 54)
SEED_NUMBER = (522, 43, 206, 25)
GEAR_BUTTON = (464, 34, 34, 34)
SAVE_ROLL_GLYPH = (677, 25, 24, 18)
# A patch of bare canvas in the header, between the logo and the gear: clicking it gives the
# editor the keyboard focus.
EMPTY_CANVAS = (360, 40, 20, 20)

# The settings overlay is a 560 x 494 panel centred on the canvas.
SETTINGS_PANEL = (100, 89, 560, 494)
SETTINGS_CLOSE = (621, 96, 32, 28)
SETTINGS_DARK = (359, 204, 100, 38)

LIGHT_BACKGROUND = 0xffcac7c0
DARK_BACKGROUND = 0xff1d1c1b
PANEL_FILL = 0xff161513
# A text button that is on: amber text on a brown fill.
BUTTON_ON_FILL = 0xff433520
BUTTON_ON_TEXT = 0xffe8b55b
