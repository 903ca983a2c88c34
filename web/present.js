// Putting the 320 x 200 picture on the page, 4:3 and as large as the window allows: what page.js presents each
// shown frame with, and what the benchmark's bare-canvas baseline draws with. Two scale modes:
//   sharp:   as if scaled by whole multiples by nearest neighbour, then one smooth step to the device pixels
//            (a pixel blends its two neighbours only where a multiplied pixel's border crosses it);
//   nearest: nearest neighbour straight to the device pixels.
// Three ways to draw, cheapest first where each applies:
//   - WebGL on a GPU: the indices and the palette go up as two small textures, a shader looks up and scales.
//   - Without one, nearest: a 320 x 200 canvas that the compositor scales (image-rendering: pixelated).
//   - Without one, sharp: a canvas of the box's device pixels, filled here from a plan made at each layout
//     (which source pixels and weight each device row and column takes), shown one to one. A software
//     compositor copies it for little, where scaling a canvas smoothly costs it several times more.
'use strict';

window.zorvantePresent = (() => {
  const WIDTH = 320;
  const HEIGHT = 200;

  // 6-bit DAC values to 8 bits, as the native program's frame files do.
  const dac8 = (v) => ((v * 255 + 31) / 63) | 0;
  const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  // A colour as the 32-bit word whose bytes in memory are R, G, B, A.
  const rgba32 = little ? (r, g, b) => (0xff000000 | (b << 16) | (g << 8) | r) >>> 0
                        : (r, g, b) => ((r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0;

  // The picture's box on the page, in CSS pixels: 4:3 (or `aspect`), as large as the window allows, and as
  // much narrower and shorter than the window as leaves an even margin, so that centred it starts on a whole
  // pixel (a box at a half pixel would be resampled by the compositor).
  function box(windowWidth, windowHeight, aspect = 4 / 3) {
    let width = Math.max(1, Math.floor(Math.min(windowWidth, windowHeight * aspect)));
    let height = Math.max(1, Math.floor(width / aspect));
    if ((windowWidth - width) % 2 && width > 1) --width;
    if ((windowHeight - height) % 2 && height > 1) --height;
    return {width, height};
  }

  // One axis of the sharp scale: for each of `size` device pixels the source pixel it shows (`from`), and
  // where it straddles the border of two multiplied pixels the next one too (`next`) with its weight in 256ths
  // (`weight`, 0 where the pixel is the one source pixel). The rule is the shader's: the source scaled by the
  // smallest whole multiple that reaches `size`, then sampled linearly at the device pixel's centre.
  function sharpAxis(source, size) {
    const prescale = Math.max(1, Math.ceil(size / source));
    const from = new Int32Array(size);
    const next = new Int32Array(size);
    const weight = new Uint16Array(size);
    for (let o = 0; o < size; ++o) {
      const at = (o + 0.5) * source / size - 0.5;
      const base = Math.floor(at);
      const w = Math.min(1, Math.max(0, (at - base - 0.5) * prescale + 0.5));
      const a = Math.min(source - 1, Math.max(0, base));
      const b = Math.min(source - 1, Math.max(0, base + 1));
      const q = Math.round(w * 256);
      if (q === 0 || a === b) from[o] = a;
      else if (q === 256) from[o] = b;
      else {
        from[o] = a;
        next[o] = b;
        weight[o] = q;
      }
    }
    return {from, next, weight};
  }

  // Two colours mixed, b weighing w / 256, each channel rounded.
  function mix(a, b, w) {
    const v = 256 - w;
    const rb = ((((a & 0xff00ff) * v + (b & 0xff00ff) * w + 0x800080) >>> 8) & 0xff00ff);
    const ga = ((((a >>> 8) & 0xff00ff) * v + ((b >>> 8) & 0xff00ff) * w + 0x800080) & 0xff00ff00);
    return (rb | ga) >>> 0;
  }

  // The 2D canvas, drawing at the box's device pixels (sharp) or at the picture's own size (nearest).
  function makeCanvasPresenter(canvas, scale) {
    const palette = new Uint32Array(256);
    const context = canvas.getContext('2d', {alpha: false});
    let image = null;
    let image32 = null;
    let columns = null;
    let spans = null;
    let rows = null;
    let wide = null;  // the picture's rows at the device width
    return {
      kind: '2d',
      layout(width, height) {
        if (scale === 'nearest') {
          canvas.width = WIDTH;
          canvas.height = HEIGHT;
          canvas.style.imageRendering = 'pixelated';
        } else {
          canvas.width = width;
          canvas.height = height;
          canvas.style.imageRendering = 'auto';
          columns = sharpAxis(WIDTH, width);
          spans = spansOf(columns);
          rows = sharpAxis(HEIGHT, height);
          wide = new Uint32Array(width * HEIGHT);
        }
        image = context.createImageData(canvas.width, canvas.height);
        image32 = new Uint32Array(image.data.buffer);
      },
      present(pixels, dac) {
        for (let i = 0; i < 256; ++i) palette[i] = rgba32(dac8(dac[3 * i]), dac8(dac[3 * i + 1]), dac8(dac[3 * i + 2]));
        if (scale === 'nearest') {
          for (let i = 0; i < pixels.length; ++i) image32[i] = palette[pixels[i]];
        } else {
          sharpFill(pixels, palette);
        }
        context.putImageData(image, 0, 0);
      },
    };

    // Each source row across the device width, then each device row a copy of one or a mix of two. Along a
    // row the device columns go in spans: a run of columns that show one source pixel, or one column that
    // mixes two; a colour, or a mix, is worked out once a span.
    function sharpFill(pixels, colours) {
      const width = canvas.width;
      const {count, x: spanX, length, from, next, weight} = spans;
      for (let y = 0; y < HEIGHT; ++y) {
        const s = y * WIDTH;
        const r = y * width;
        for (let k = 0; k < count; ++k) {
          const w = weight[k];
          const at = r + spanX[k];
          if (w === 0) {
            const c = colours[pixels[s + from[k]]];
            for (let i = at, end = at + length[k]; i < end; ++i) wide[i] = c;
          } else {
            wide[at] = mix(colours[pixels[s + from[k]]], colours[pixels[s + next[k]]], w);
          }
        }
      }
      for (let o = 0; o < canvas.height; ++o) {
        const w = rows.weight[o];
        const a = rows.from[o] * width;
        const at = o * width;
        if (w === 0) {
          image32.set(wide.subarray(a, a + width), at);
        } else {
          const b = rows.next[o] * width;
          for (let k = 0; k < count; ++k) {
            const x = spanX[k];
            const c = mix(wide[a + x], wide[b + x], w);
            for (let i = at + x, end = at + x + length[k]; i < end; ++i) image32[i] = c;
          }
        }
      }
    }
  }

  // The spans of one axis (sharpAxis): runs of device pixels that show the same one source pixel, and each
  // pixel that mixes two on its own.
  function spansOf(axis) {
    const size = axis.from.length;
    const x = new Int32Array(size);
    const length = new Int32Array(size);
    const from = new Int32Array(size);
    const next = new Int32Array(size);
    const weight = new Uint16Array(size);
    let count = 0;
    for (let o = 0; o < size; ++o) {
      const w = axis.weight[o];
      if (w === 0 && count > 0 && weight[count - 1] === 0 && from[count - 1] === axis.from[o]) {
        ++length[count - 1];
        continue;
      }
      x[count] = o;
      length[count] = 1;
      from[count] = axis.from[o];
      next[count] = axis.next[o];
      weight[count] = w;
      ++count;
    }
    return {count, x, length, from, next, weight};
  }

  const VERTEX_SHADER = `
    attribute vec2 a_position;
    varying vec2 v_texel;
    void main() {
      v_texel = vec2(a_position.x + 1.0, 1.0 - a_position.y) * 0.5 * vec2(${WIDTH}.0, ${HEIGHT}.0);
      gl_Position = vec4(a_position, 0.0, 1.0);
    }`;
  const FRAGMENT_SHADER = `
    precision highp float;
    uniform sampler2D u_indices;
    uniform sampler2D u_palette;
    uniform vec2 u_prescale;
    varying vec2 v_texel;
    vec3 colour(vec2 texel) {
      float index = texture2D(u_indices, (texel + 0.5) / vec2(${WIDTH}.0, ${HEIGHT}.0)).r;
      return texture2D(u_palette, vec2((index * 255.0 + 0.5) / 256.0, 0.5)).rgb;
    }
    void main() {
      // Between the centres of texels base and base + 1, the picture prescaled by u_prescale blends the two
      // only in the one prescaled pixel around their border.
      vec2 at = v_texel - 0.5;
      vec2 base = floor(at);
      vec2 w = clamp((at - base - 0.5) * u_prescale + 0.5, 0.0, 1.0);
      vec3 top = mix(colour(base), colour(base + vec2(1.0, 0.0)), w.x);
      vec3 bottom = mix(colour(base + vec2(0.0, 1.0)), colour(base + vec2(1.0, 1.0)), w.x);
      gl_FragColor = vec4(mix(top, bottom, w.y), 1.0);
    }`;

  const GL_ATTRIBUTES = {alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
                         powerPreference: 'low-power', failIfMajorPerformanceCaveat: true};

  // Whether WebGL runs on a GPU. Drawn in software (as headless browsers have) it costs several cores here, far
  // more than the 2D canvas, and not every browser admits to that through failIfMajorPerformanceCaveat. Asked
  // of a canvas of its own, since a canvas that had a WebGL context can have no 2D one.
  function gpuWebGl() {
    const gl = document.createElement('canvas').getContext('webgl', GL_ATTRIBUTES);
    if (!gl) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return !/swiftshader|llvmpipe|softpipe|software/i.test(renderer);
  }

  // probe: first ask whether WebGL runs on a GPU (not on a canvas that already has its WebGL context).
  function makeGlPresenter(canvas, scale, probe = true) {
    if (probe && !gpuWebGl()) return null;
    const gl = canvas.getContext('webgl', GL_ATTRIBUTES);
    if (!gl) return null;
    const compile = (type, text) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
      return shader;
    };
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, VERTEX_SHADER));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, FRAGMENT_SHADER));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const position = gl.getAttribLocation(program, 'a_position');
    gl.enableVertexAttribArray(position);
    gl.vertexAttribPointer(position, 2, gl.FLOAT, false, 0, 0);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    const texture = (unit, format, width, height, uniform) => {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
      for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
      for (const p of [gl.TEXTURE_WRAP_S, gl.TEXTURE_WRAP_T]) gl.texParameteri(gl.TEXTURE_2D, p, gl.CLAMP_TO_EDGE);
      gl.texImage2D(gl.TEXTURE_2D, 0, format, width, height, 0, format, gl.UNSIGNED_BYTE, null);
      gl.uniform1i(gl.getUniformLocation(program, uniform), unit);
    };
    texture(0, gl.LUMINANCE, WIDTH, HEIGHT, 'u_indices');
    texture(1, gl.RGBA, 256, 1, 'u_palette');
    const prescale = gl.getUniformLocation(program, 'u_prescale');
    const palette = new Uint8Array(1024);
    return {
      kind: 'webgl',
      layout(width, height) {
        canvas.width = width;
        canvas.height = height;
        gl.viewport(0, 0, width, height);
        // Nearest neighbour is the prescale without end.
        if (scale === 'nearest') gl.uniform2f(prescale, 1e4, 1e4);
        else gl.uniform2f(prescale, Math.max(1, Math.ceil(width / WIDTH)), Math.max(1, Math.ceil(height / HEIGHT)));
      },
      present(pixels, dac) {
        for (let i = 0; i < 768; i += 3) {
          const at = (i / 3) * 4;
          palette[at] = dac8(dac[i]);
          palette[at + 1] = dac8(dac[i + 1]);
          palette[at + 2] = dac8(dac[i + 2]);
          palette[at + 3] = 255;
        }
        gl.activeTexture(gl.TEXTURE0);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, WIDTH, HEIGHT, gl.LUMINANCE, gl.UNSIGNED_BYTE, pixels);
        gl.activeTexture(gl.TEXTURE1);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, palette);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      },
    };
  }

  // The cheapest way to draw here: WebGL where it runs on a GPU, else the 2D canvas.
  function makePresenter(canvas, scale) {
    let presenter = null;
    try {
      presenter = makeGlPresenter(canvas, scale);
    } catch (e) {
      console.warn(`zorvante: WebGL cannot draw the picture (${e.message}); drawing with a 2D canvas`);
    }
    return presenter || makeCanvasPresenter(canvas, scale);
  }

  return {WIDTH, HEIGHT, box, makePresenter, makeGlPresenter};
})();
