#version 450
// One textured rectangle drawn as a four-vertex strip without a vertex
// buffer; rect holds the left, top, right and bottom edges in clip space.

layout(push_constant) uniform PC {
    vec4 rect;
} pc;

layout(location = 0) out vec2 uv;

void main() {
    vec2 c = vec2(float(gl_VertexIndex & 1), float((gl_VertexIndex >> 1) & 1));
    gl_Position = vec4(mix(pc.rect.x, pc.rect.z, c.x), mix(pc.rect.y, pc.rect.w, c.y), 0.0, 1.0);
    uv = c;
}
