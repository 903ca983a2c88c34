// A reader of the PNG files the tests compare: the native program's frames (8-bit indexed) and the browser's
// screenshots (8-bit RGB or RGBA), non-interlaced. Returns {width, height, rgb} with 3 bytes a pixel.
import {inflateSync} from 'node:zlib';

export function readPng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG file');
  let at = 8;
  let header = null;
  let palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = {width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9],
                interlace: body[12]};
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[header.colour];
  if (header.depth !== 8 || header.interlace !== 0 || !channels)
    throw new Error(`PNG of depth ${header.depth}, colour type ${header.colour}, interlace ${header.interlace}: not read here`);
  const {width, height} = header;
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = up[i];
      const c = i >= channels ? up[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    if (header.colour === 3) {
      palette.copy(rgb, 3 * i, 3 * pixels[i], 3 * pixels[i] + 3);
    } else if (channels >= 3) {
      pixels.copy(rgb, 3 * i, channels * i, channels * i + 3);
    } else {
      rgb.fill(pixels[channels * i], 3 * i, 3 * i + 3);
    }
  }
  return {width, height, rgb, indexed: header.colour === 3 ? pixels : null};
}
