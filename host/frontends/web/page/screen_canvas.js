// Page thread. Draws the PC's 80x25 text screen on a canvas from the video memory the worker
// posts: each cell's character through the code page the worker sends (the terminal's own
// table), its attribute's 16 colours (foreground in bits 0-3, background in bits 4-6, blink in
// bit 7), and the BIOS's cursor with its shape, blinking as a VGA's does.
"use strict";

const ScreenColumns = 80;
const ScreenRows = 25;
const BytesPerCell = 2;
const CursorCellLines = 8;  // the BIOS's cursor shape counts the lines of an 8-line cell
const TextBlinkMs = 267;    // a VGA toggles blinking text every 16 frames at 60 Hz
const CursorBlinkMs = 133;  // and its cursor every 8
const Palette = [
  "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
  "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
];
// Block elements fill their part of the cell exactly, as the video hardware draws them, so
// that a shadow or a bar has no seams whatever the font: [x, y, width, height] of the cell.
const Blocks = {
  0x2588: [0, 0, 1, 1], 0x2584: [0, 0.5, 1, 0.5], 0x2580: [0, 0, 1, 0.5],
  0x258C: [0, 0, 0.5, 1], 0x2590: [0.5, 0, 0.5, 1],
};

class ScreenCanvas {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d");
    this.font = '16px "DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace';
    this.context.font = this.font;
    this.cellWidth = Math.ceil(this.context.measureText("M").width);
    this.cellHeight = 19;
    const scale = window.devicePixelRatio || 1;
    canvas.width = ScreenColumns * this.cellWidth * scale;
    canvas.height = ScreenRows * this.cellHeight * scale;
    canvas.style.width = ScreenColumns * this.cellWidth + "px";
    canvas.style.height = ScreenRows * this.cellHeight + "px";
    this.scale = scale;
    this.glyphs = null;
    this.cells = new Uint8Array(ScreenColumns * ScreenRows * BytesPerCell);
    this.cursor = {row: 0, column: 0, start: 6, end: 7, visible: false};
    this.dirty = true;
    this.drawn = null;  // the look each cell was last drawn with
    this.textOn = null;
    this.cursorCell = -1;
    this.cursorLook = 0;
    this.frameDue = false;
    this.blinkTimer = null;
    this.schedule();
  }

  // A frame is asked for only when something is to be drawn: a new screen, or the next
  // blink phase while something on it blinks.
  schedule() {
    if (this.frameDue) return;
    this.frameDue = true;
    requestAnimationFrame((now) => {
      this.frameDue = false;
      this.paint(now);
      this.scheduleBlink(now);
    });
  }

  scheduleBlink(now) {
    clearTimeout(this.blinkTimer);
    let period = 0;
    if (this.cursor.visible) period = CursorBlinkMs;
    else if (this.cells.some((byte, at) => at % BytesPerCell === 1 && (byte & 0x80))) period = TextBlinkMs;
    if (period) this.blinkTimer = setTimeout(() => this.schedule(), period - (now % period) + 1);
  }

  setGlyphs(glyphs) { this.glyphs = glyphs; this.dirty = true; this.schedule(); }

  show(cells, cursor) {
    this.cells = cells;
    this.cursor = cursor;
    this.dirty = true;
    this.schedule();
  }

  // The screen's rows as text, each without its trailing blanks: what the canvas shows.
  text() {
    const rows = [];
    for (let row = 0; row < ScreenRows; ++row) {
      let line = "";
      for (let column = 0; column < ScreenColumns; ++column) {
        const code = this.cells[(row * ScreenColumns + column) * BytesPerCell];
        line += String.fromCodePoint(this.glyphs ? this.glyphs[code] : code);
      }
      rows.push(line.replace(/ +$/, ""));
    }
    return rows;
  }

  // Only the cells whose look changed since they were last drawn are drawn again: a blink
  // phase redraws the blinking cells and the cursor's, not the screen.
  paint(now) {
    const textOn = Math.floor(now / TextBlinkMs) % 2 === 0;
    const cursorOn = Math.floor(now / CursorBlinkMs) % 2 === 0;
    const cursor = this.cursor;
    const cursorShown = cursor.visible && cursorOn && cursor.start <= cursor.end;
    const cursorCell = cursorShown ? cursor.row * ScreenColumns + cursor.column : -1;
    const cursorLook = cursorShown ? (cursor.start << 8) | cursor.end : 0;
    if (!this.dirty && textOn === this.textOn && cursorCell === this.cursorCell &&
        cursorLook === this.cursorLook) {
      return;
    }
    this.dirty = false;
    this.textOn = textOn;
    const c = this.context;
    c.setTransform(this.scale, 0, 0, this.scale, 0, 0);
    c.font = this.font;
    c.textBaseline = "middle";
    c.textAlign = "center";
    if (!this.drawn) this.drawn = new Int32Array(ScreenColumns * ScreenRows).fill(-1);
    for (let cell = 0; cell < ScreenColumns * ScreenRows; ++cell) {
      const code = this.cells[cell * BytesPerCell], attribute = this.cells[cell * BytesPerCell + 1];
      const hidden = (attribute & 0x80) && !textOn ? 1 : 0;
      const withCursor = cell === cursorCell ? 1 : 0;
      const look = (code << 16) | (attribute << 8) | (hidden << 1) | withCursor |
                   (withCursor ? cursorLook << 2 : 0);
      if (this.drawn[cell] === look && !(withCursor && this.cursorLook !== cursorLook)) continue;
      this.drawn[cell] = look;
      this.paintCell(cell % ScreenColumns, Math.floor(cell / ScreenColumns), code, attribute,
                     hidden, withCursor ? cursor : null);
    }
    this.cursorCell = cursorCell;
    this.cursorLook = cursorLook;
  }

  paintCell(column, row, code, attribute, hidden, cursor) {
    const c = this.context;
    const w = this.cellWidth, h = this.cellHeight;
    const x = column * w, y = row * h;
    c.fillStyle = Palette[(attribute >> 4) & 0x07];
    c.fillRect(x, y, w, h);
    const glyph = this.glyphs ? this.glyphs[code] : code;
    c.fillStyle = Palette[attribute & 0x0F];
    if (!hidden && glyph !== 0x20 && glyph !== 0) {
      const block = Blocks[glyph];
      if (block) {
        c.fillRect(x + block[0] * w, y + block[1] * h, block[2] * w, block[3] * h);
      } else {
        c.save();
        c.beginPath();
        c.rect(x, y, w, h);
        c.clip();
        c.fillText(String.fromCodePoint(glyph), x + w / 2, y + h / 2 + 1);
        c.restore();
      }
    }
    if (cursor) {
      const line = h / CursorCellLines;
      c.fillRect(x, y + cursor.start * line, w,
                 (Math.min(cursor.end, CursorCellLines - 1) - cursor.start + 1) * line);
    }
  }
}
