ardour {
	["type"]    = "dsp",
	name        = "Velmora Test Burst",
	category    = "Utility",
	license     = "GPLv3",
	author      = "vorla.music",
	description = "Repeatable noise bursts counted from the session start, for render tests"
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
	sample_rate = rate
end

-- A sample of noise that depends only on the position, so every render is alike.
local function noise (p)
	local x = (p * 1103515245 + 12345) % 2147483648
	x = (x * 1103515245 + 12345) % 2147483648
	return x / 1073741824.0 - 1.0
end

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local start = Session:transport_sample ()
	local burst = math.floor (sample_rate * 0.05)
	local period = math.floor (sample_rate * 0.5)
	local last = math.floor (sample_rate * 2.0)
	-- The first burst waits 0.1 s: settings restored with the session may
	-- reach the plug-in in its first blocks, and a switch such as the model
	-- glides over 8 ms. How many blocks run before the transport rolls
	-- depends on the machine's load, so that glide must end in silence.
	local lead = math.floor (sample_rate * 0.1)
	for c = 1, #outs do
		local a = outs[c]:array ()
		for i = 1, n_samples do
			local p = start + i - 1
			if rolling and p >= lead and p < last and ((p - lead) % period) < burst then
				a[i] = 0.5 * noise (p * 2 + c)
			else
				a[i] = 0
			end
		end
	end
end
